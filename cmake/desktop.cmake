# What makes Quintavel a program of the desktop: the desktop entry, its icon, the MIME type of the
# projects, the AppStream metainfo, the manual page, and where `cmake --install` puts everything.
# Files are found at run time from the executable's place (src/platform/folders.h): in the build
# tree beside it, installed under <prefix>/share/quintavel and <prefix>/lib/quintavel (the modules in
# its modules/).
set(QUINTAVEL_DESKTOP_ID org.quintavel.Quintavel)
set(DESKTOP_SOURCE ${CMAKE_SOURCE_DIR}/desktop)
set(DESKTOP_BUILD ${CMAKE_BINARY_DIR}/desktop)
set(QUINTAVEL_MAINTAINER "Quintavel developers <quintavel@example.org>" CACHE STRING
    "The package's maintainer, name and address")
set(QUINTAVEL_DEB_VERSION ${PROJECT_VERSION}-1)
# The release's date in the changelog's own form (RFC 2822).
execute_process(COMMAND date -u -R -d "${QUINTAVEL_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE QUINTAVEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

configure_file(${DESKTOP_SOURCE}/${QUINTAVEL_DESKTOP_ID}.metainfo.xml.in
               ${DESKTOP_BUILD}/${QUINTAVEL_DESKTOP_ID}.metainfo.xml @ONLY)
configure_file(${DESKTOP_SOURCE}/quintavel.1.in ${DESKTOP_BUILD}/quintavel.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in ${DESKTOP_BUILD}/changelog.Debian @ONLY)
# Compressed as Debian keeps them: the most, and no name or time stamp inside.
foreach(doc quintavel.1 changelog.Debian)
  add_custom_command(OUTPUT ${DESKTOP_BUILD}/${doc}.gz
    COMMAND gzip -9 -n -c ${DESKTOP_BUILD}/${doc} > ${DESKTOP_BUILD}/${doc}.gz
    DEPENDS ${DESKTOP_BUILD}/${doc} VERBATIM)
endforeach()
add_custom_target(quintavel_desktop_docs ALL DEPENDS ${DESKTOP_BUILD}/quintavel.1.gz ${DESKTOP_BUILD}/changelog.Debian.gz)

# The window's icon when the theme has none: the pictures beside the data, in the build tree too.
add_custom_command(TARGET quintavel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${DESKTOP_SOURCE}/icons $<TARGET_FILE_DIR:quintavel>/icons)

install(TARGETS quintavel RUNTIME DESTINATION bin)
# The helper and the modules are the program's own, not commands or libraries of the system.
install(TARGETS quintavel-fxhost RUNTIME DESTINATION lib/quintavel)
install(TARGETS quintavel_ffmpeg quintavel_fluidsynth quintavel_pdfview LIBRARY DESTINATION lib/quintavel/modules
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${QUICKSTART_PDF} DESTINATION share/quintavel)
install(DIRECTORY ${PICTURES_DIR}/ DESTINATION share/quintavel)
install(DIRECTORY data/ DESTINATION share/quintavel PATTERN "presets" EXCLUDE)
install(DIRECTORY ${GENERATED_DATA}/ DESTINATION share/quintavel)

install(FILES ${DESKTOP_SOURCE}/${QUINTAVEL_DESKTOP_ID}.desktop DESTINATION share/applications)
install(FILES ${DESKTOP_BUILD}/${QUINTAVEL_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${DESKTOP_SOURCE}/quintavel-mime.xml DESTINATION share/mime/packages RENAME quintavel.xml)
install(DIRECTORY ${DESKTOP_SOURCE}/icons/ DESTINATION share/icons)
install(FILES ${DESKTOP_BUILD}/quintavel.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${DESKTOP_BUILD}/changelog.Debian.gz
        DESTINATION share/doc/quintavel)
