# Live transcription core: configuration, events, voice-activity detection, rolling buffer, engine.
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)

add_library(versari_transcription STATIC
  src/transcription/config.cpp
  src/transcription/engine.cpp
  src/transcription/events.cpp
  src/transcription/inference.cpp
  src/transcription/json_reader.cpp
  src/transcription/model_file.cpp
  src/transcription/rolling_buffer.cpp
  src/transcription/silero_vad.cpp
  src/transcription/text.cpp
  src/transcription/vad.cpp)
target_include_directories(versari_transcription PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(versari_transcription
  PUBLIC nlohmann_json::nlohmann_json spdlog::spdlog
  PRIVATE whisper versari_warnings versari_fw_json versari_fw_text)

foreach(unit transcription_config transcription_events vad silero_vad rolling_buffer engine inference model_file)
  add_executable(test_${unit} tests/test_${unit}.cpp)
  target_link_libraries(test_${unit} PRIVATE versari_transcription versari_warnings versari_test_support)
  gtest_discover_tests(test_${unit} DISCOVERY_MODE PRE_TEST)
endforeach()

add_executable(bench_transcription bench/bench_transcription.cpp)
target_link_libraries(bench_transcription PRIVATE versari_transcription versari_warnings)
target_include_directories(bench_transcription PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_definitions(bench_transcription PRIVATE VERSARI_FIXTURES_DEFAULT="${VERSARI_FIXTURES_DEFAULT}")
