# The desktop's files and the program's command line (seconds), and an install into a fresh prefix.
if(NOT QUINTAVEL_TSAN)
  add_test(NAME desktop_files COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop_files.sh $<TARGET_FILE:quintavel>
           ${DESKTOP_SOURCE} ${DESKTOP_BUILD} ${PROJECT_VERSION})
  add_test(NAME desktop_install COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop_files desktop_install PROPERTIES LABELS "desktop" TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
