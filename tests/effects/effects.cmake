# Effect plug-in host tests: our own misbehaving test plug-ins, and one CTest entry per
# system plug-in (Debian's lsp-plugins-vst, zam-plugins, dpf-plugins-vst), each on an Xvfb of its own.
set(WITH_XVFB bash ${CMAKE_SOURCE_DIR}/tests/support/with_xvfb.sh)
set(FX_PLUGIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/fxplugins)
foreach(mode gain:0 crash:1 hang:2 null_entry:3 no_editor:4 synth:5 nan_once:6 nan_always:7 huge:8
        channels:9 latency:10 slow:11 hang_entry:12 hang_open:13 hang_editor:14 hang_get_state:15
        hang_set_state:16 hang_editor_idle:17 slow_open:18 slow_editor:19 child_open:20
        child_editor:21 child_idle:22 audio_worker:23)
  string(REPLACE ":" ";" parts ${mode})
  list(GET parts 0 name)
  list(GET parts 1 value)
  add_library(fx_${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/effects/plugins/test_effect.cpp)
  target_include_directories(fx_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(fx_${name} PRIVATE TEST_EFFECT_MODE=${value})
  set_target_properties(fx_${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${FX_PLUGIN_DIR})
  list(APPEND FX_TEST_PLUGINS fx_${name})
endforeach()
add_library(fx_not_a_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/effects/plugins/not_a_plugin.cpp)
set_target_properties(fx_not_a_plugin PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${FX_PLUGIN_DIR})

# Our LV2 bundles, one folder the tests point LV2_PATH at: each mode of test_lv2.cpp in a
# bundle of its own; "needs_feature" requires a feature no host has, "needs_paths" one this host
# gives only to a state's save and restore, "no_binary" names a binary that is not there; "time"
# has an atom input for time:Position, "state" keeps a file in its state, "pair" holds two
# effects; the "editor" ones are the gain with an X11 editor of test_lv2_ui.cpp (one that works,
# one that aborts and one that is stuck once clicked), one with an external editor and one with a
# GTK one only.
set(LV2_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/lv2bundles)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
set(LV2_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/effects/lv2)
set(LV2_UI_PREFIX "http://lv2plug.in/ns/extensions/ui#")
foreach(mode gain:0 crash:1 hang:2 nan:3 worker:4 latency:5 time:6 state:7 pair:0 needs_feature:0 needs_paths:0
        no_binary:-1 editor:0 editor_abort:0 editor_stuck:0 editor_own:0 editor_gtk:0)
  string(REPLACE ":" ";" parts ${mode})
  list(GET parts 0 LV2_NAME)
  list(GET parts 1 value)
  set(bundle ${LV2_TEST_DIR}/${LV2_NAME}.lv2)
  set(LV2_BINARY ${LV2_NAME}.so)
  set(LV2_EXTRA "")
  set(LV2_PORTS "")
  set(LV2_MORE "")
  set(LV2_UI "")
  if(LV2_NAME MATCHES "^editor")
    set(ui <urn:quintavel:test:${LV2_NAME}\#ui>)
    set(LV2_EXTRA "<${LV2_UI_PREFIX}ui> ${ui} ;")
    set(LV2_UI "${ui} a <${LV2_UI_PREFIX}X11UI> ; <${LV2_UI_PREFIX}binary> <${LV2_NAME}_ui.so> ; lv2:requiredFeature <${LV2_UI_PREFIX}idleInterface> , <${LV2_UI_PREFIX}parent> ; lv2:extensionData <${LV2_UI_PREFIX}idleInterface> .")
    if(LV2_NAME STREQUAL "editor_own")
      set(LV2_UI "${ui} a <http://kxstudio.sf.net/ns/lv2ext/external-ui\#Widget> ; <${LV2_UI_PREFIX}binary> <${LV2_NAME}_ui.so> .")
    elseif(LV2_NAME STREQUAL "editor_gtk")  # a toolkit the host does not show: its binary is never loaded
      set(LV2_UI "${ui} a <${LV2_UI_PREFIX}GtkUI> ; <${LV2_UI_PREFIX}binary> <${LV2_NAME}_ui.so> .")
    endif()
    string(REPLACE "editor_" "" ui_mode "${LV2_NAME}")
    set(ui_value 0)
    if(ui_mode STREQUAL "abort")
      set(ui_value 1)
    elseif(ui_mode STREQUAL "stuck")
      set(ui_value 2)
    elseif(ui_mode STREQUAL "own")
      set(ui_value 3)
    endif()
    if(NOT ui_mode STREQUAL "gtk")
      add_library(lv2ui_${LV2_NAME} MODULE ${LV2_SOURCE}/test_lv2_ui.cpp)
      target_compile_definitions(lv2ui_${LV2_NAME} PRIVATE TEST_LV2_UI_MODE=${ui_value}
                                 TEST_LV2_UI_PLUGIN="urn:quintavel:test:${LV2_NAME}")
      target_include_directories(lv2ui_${LV2_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(lv2ui_${LV2_NAME} PRIVATE PkgConfig::XCB)
      set_target_properties(lv2ui_${LV2_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${LV2_NAME}_ui
                            LIBRARY_OUTPUT_DIRECTORY ${bundle})
      list(APPEND LV2_TEST_PLUGINS lv2ui_${LV2_NAME})
    endif()
  elseif(LV2_NAME STREQUAL "needs_feature")
    set(LV2_EXTRA "lv2:requiredFeature <urn:quintavel:test:no-such-feature> ;")
  elseif(LV2_NAME STREQUAL "needs_paths")  # the state's paths come with a save or restore only
    set(LV2_EXTRA "lv2:requiredFeature <http://lv2plug.in/ns/ext/state#makePath> ;")
  elseif(LV2_NAME STREQUAL "time")
    set(LV2_PORTS ", [ a <http://lv2plug.in/ns/ext/atom#AtomPort> , lv2:InputPort ; lv2:index 6 ; lv2:symbol \"control\" ; lv2:name \"Control\" ; <http://lv2plug.in/ns/ext/atom#bufferType> <http://lv2plug.in/ns/ext/atom#Sequence> ; <http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/time#Position> ]")
  elseif(LV2_NAME STREQUAL "state")
    set(LV2_EXTRA "lv2:extensionData <http://lv2plug.in/ns/ext/state#interface> ;")
  elseif(LV2_NAME STREQUAL "worker")
    set(LV2_EXTRA "lv2:requiredFeature <http://lv2plug.in/ns/ext/worker#schedule> ; lv2:extensionData <http://lv2plug.in/ns/ext/worker#interface> ;")
  endif()
  if(value EQUAL -1)
    set(LV2_BINARY missing.so)
  else()
    add_library(lv2_${LV2_NAME} MODULE ${LV2_SOURCE}/test_lv2.cpp)
    target_compile_definitions(lv2_${LV2_NAME} PRIVATE TEST_LV2_MODE=${value}
                               TEST_LV2_URI="urn:quintavel:test:${LV2_NAME}")
    set_target_properties(lv2_${LV2_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${LV2_NAME}
                          LIBRARY_OUTPUT_DIRECTORY ${bundle})
    list(APPEND LV2_TEST_PLUGINS lv2_${LV2_NAME})
  endif()
  if(LV2_NAME STREQUAL "pair")  # two effects in one bundle: the second one described apart
    set(LV2_MORE "<urn:quintavel:test:pair_second> a lv2:Plugin ; lv2:binary <pair.so> ; rdfs:seeAlso <second.ttl> .")
    set(LV2_NAME pair_second)
    configure_file(${LV2_SOURCE}/plugin.ttl.in ${bundle}/second.ttl @ONLY)
    set(LV2_NAME pair)
  endif()
  configure_file(${LV2_SOURCE}/manifest.ttl.in ${bundle}/manifest.ttl @ONLY)
  configure_file(${LV2_SOURCE}/plugin.ttl.in ${bundle}/plugin.ttl @ONLY)
endforeach()

set(FX_DEFS QV_FXHOST="$<TARGET_FILE:quintavel-fxhost>" QV_FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
    QV_LV2_TEST_DIR="${LV2_TEST_DIR}")
target_compile_definitions(effects_tests PRIVATE ${FX_DEFS})
add_dependencies(effects_tests quintavel-fxhost fx_not_a_plugin ${FX_TEST_PLUGINS} ${LV2_TEST_PLUGINS})

pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
add_executable(effects_system_plugins ${CMAKE_CURRENT_SOURCE_DIR}/effects/system_plugins.cpp)
target_link_libraries(effects_system_plugins PRIVATE quintavel_io quintavel_testsupport PkgConfig::XCB GTest::gtest_main)
target_compile_definitions(effects_system_plugins PRIVATE ${FX_DEFS})
add_dependencies(effects_system_plugins quintavel-fxhost)
foreach(plugin lsp_vst2 zam_vst2 dpf_vst2 zam_vst3)
  foreach(name ${plugin} ${plugin}_cycles)
    add_test(NAME effects_${name} COMMAND ${WITH_XVFB} $<TARGET_FILE:effects_system_plugins> --gtest_filter=*.${name})
    set_tests_properties(effects_${name} PROPERTIES LABELS "unit;effects;plugins" TIMEOUT 900)
  endforeach()
endforeach()
# An LV2 plug-in's own editor, on an X server with a window manager of its own.
add_test(NAME effects_fil4_lv2_editor COMMAND ${WITH_XVFB} -wm $<TARGET_FILE:effects_system_plugins>
         --gtest_filter=*.fil4_lv2_editor)
set_tests_properties(effects_fil4_lv2_editor PROPERTIES LABELS "unit;effects;plugins;x11" TIMEOUT 300)

# The effect window's tests load our test plug-ins through the helper.
foreach(t effects_effect_window_uitest effects_effect_sound_uitest effects_lv2_choice_uitest)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE ${FX_DEFS})
    add_dependencies(${t} quintavel-fxhost fx_not_a_plugin ${FX_TEST_PLUGINS} ${LV2_TEST_PLUGINS})
  endif()
endforeach()

# The effect window with real editors needs an X server: the xcb platform under Xvfb.
add_executable(effects_window_xcb ${CMAKE_CURRENT_SOURCE_DIR}/effects/effect_window_xcb.cpp)
target_link_libraries(effects_window_xcb PRIVATE quintavel_ui quintavel_testsupport Qt6::Test PkgConfig::XCB)
quintavel_reuse_precompiled(effects_window_xcb quintavel_ui)
target_compile_definitions(effects_window_xcb PRIVATE ${FX_DEFS})
# Only the test plug-ins it opens: the optimised build of the X window tests builds no others.
add_dependencies(effects_window_xcb quintavel-fxhost fx_gain fx_hang_editor fx_hang_editor_idle fx_slow_editor
                 lv2_editor lv2ui_editor lv2_editor_abort lv2ui_editor_abort lv2_editor_stuck lv2ui_editor_stuck
                 lv2_editor_own lv2ui_editor_own lv2_editor_gtk)
target_link_libraries(effects_window_xcb PRIVATE PkgConfig::XCB_XTEST)
add_test(NAME effects_window_xcb COMMAND ${WITH_XVFB} -wm $<TARGET_FILE:effects_window_xcb>)
# The X keyboard library reads past a string's end on start-up, and X libraries keep memory to the
# end: no strict string checks and no leak report here (the offscreen window test keeps both).
set_tests_properties(effects_window_xcb PROPERTIES LABELS "ui;effects;plugins;x11" TIMEOUT 900
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")

# The screen-fit test opens the effect window with one of them.
if(TARGET app_screen_fit_uitest)
  target_compile_definitions(app_screen_fit_uitest PRIVATE ${FX_DEFS})
  add_dependencies(app_screen_fit_uitest quintavel-fxhost fx_gain)
  # On a display it reads the stacking of the windows from the X server and presses keys there.
  target_link_libraries(app_screen_fit_uitest PRIVATE PkgConfig::XCB PkgConfig::XCB_XTEST)
endif()
