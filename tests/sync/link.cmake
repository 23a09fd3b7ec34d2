# The Link session's tests: a peer of their own built from the library and LinkHut, with the program's
# session in a network namespace of the test's own (link_session_test.cpp).
add_executable(link_peer ${CMAKE_CURRENT_SOURCE_DIR}/sync/link_peer.cpp)
target_link_libraries(link_peer PRIVATE Ableton::Link)
target_compile_options(link_peer PRIVATE $<$<BOOL:${QUINTAVEL_TSAN}>:-Wno-tsan>)
target_compile_definitions(sync_tests PRIVATE QV_LINK_PEER="$<TARGET_FILE:link_peer>")
add_dependencies(sync_tests link_peer)
# LinkHut plays through a JACK server of the test's own: it takes turns with the other JACK tests.
set_property(TEST sync_tests APPEND PROPERTY RESOURCE_LOCK jack)
