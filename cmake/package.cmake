# The Debian package (scripts/package.sh): what `cmake --install` puts under /usr, with the
# libraries' packages found by dpkg-shlibdeps and the data packages the program reads.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quintavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quintavel developers")
set(CPACK_PACKAGE_CONTACT "${QUINTAVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "song-writing and playback program with MIDI and audio")
# The extended description as Debian shows it: lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Quintavel writes songs on a grid of twelve tracks of eight boxes of sixteen"
  "steps: four tracks of MIDI notes and chords and eight beat tracks of WAV"
  "samples or General MIDI drums. It composes notes, chords and bass lines for"
  "you, edits every cell, box and track with undo, and plays the song through an"
  "arrangement at a set tempo on its own General MIDI synthesiser or on any MIDI"
  "device."
  "."
  "Beside the song it plays an audio file (WAV, MP3, Ogg Vorbis, WMA) through a"
  "mixer, a ten-band equaliser, meters and a VST 2 or VST 3 effect, times lyrics"
  "to it karaoke-style and records the audio input. It exports the song as a"
  "Standard MIDI File, a MIDI karaoke file, or with its audio file as WAV, FLAC"
  "or Ogg Vorbis, also from the command line without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, not linked: the General MIDI SoundFont of the built-in synthesiser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | sf2-soundfont-gm")
# The lyrics' calligraphic face (an italic serif stands in), Wayland's Qt platform, a sound server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-urw-base35, qt6-wayland, pipewire-pulse | pulseaudio")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lsp-plugins-vst, zam-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
