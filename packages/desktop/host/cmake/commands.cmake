# The desktop commands: files and folders, system information, audio input devices.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)

add_library(versari_commands STATIC
  src/commands/audio_devices.cpp
  src/commands/desktop_files.cpp
  src/commands/file_replace.cpp
  src/commands/system_info.cpp
  src/commands/utf8.cpp)
target_include_directories(versari_commands PUBLIC src)
target_link_libraries(versari_commands
  PUBLIC nlohmann_json::nlohmann_json
  PRIVATE versari_warnings PkgConfig::PORTAUDIO)

foreach(test test_desktop_files test_file_replace test_system_info test_audio_devices)
  add_executable(${test} tests/${test}.cpp)
  target_link_libraries(${test} PRIVATE versari_warnings versari_test_support versari_commands)
  gtest_discover_tests(${test} DISCOVERY_MODE PRE_TEST)
endforeach()
