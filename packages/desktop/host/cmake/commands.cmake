# The desktop commands: files and folders, system information, audio input devices.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)

add_library(versari_commands STATIC
  src/commands/audio_devices.cpp
  src/commands/audio_inputs.cpp
  src/commands/desktop_files.cpp
  src/commands/file_replace.cpp
  src/commands/system_info.cpp
  src/commands/utf8.cpp)
target_include_directories(versari_commands PUBLIC src)
target_link_libraries(versari_commands
  PUBLIC versari_framework
  PRIVATE versari_warnings PkgConfig::PORTAUDIO)

foreach(test test_file_replace test_audio_devices test_audio_inputs)
  add_executable(${test} tests/${test}.cpp)
  target_link_libraries(${test} PRIVATE versari_warnings versari_test_support versari_commands)
  gtest_discover_tests(${test} DISCOVERY_MODE PRE_TEST)
endforeach()
# The library's own state is what the holder test looks at.
target_link_libraries(test_audio_devices PRIVATE PkgConfig::PORTAUDIO)

# Through the router, so these also prove each command is bound to its row.
foreach(test test_desktop_files test_system_info)
  add_executable(${test} tests/${test}.cpp)
  target_link_libraries(${test} PRIVATE versari_warnings versari_test_support versari_main)
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/packages/desktop/framework/tests)
  gtest_discover_tests(${test} DISCOVERY_MODE PRE_TEST)
endforeach()

# The commands through the real window, bridge and GTK choosers; needs a display (scripts/test has one).
pkg_check_modules(COMMANDS_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 x11)
add_executable(test_desktop_commands_window tests/test_desktop_commands_window.cpp)
target_link_libraries(test_desktop_commands_window
  PRIVATE versari_warnings versari_test_support versari_main PkgConfig::COMMANDS_GTK)
gtest_discover_tests(test_desktop_commands_window DISCOVERY_MODE PRE_TEST
  PROPERTIES ${VERSARI_WINDOW_TEST_PROPERTIES})
