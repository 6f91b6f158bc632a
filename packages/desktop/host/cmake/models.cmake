# The speech model store, and live transcription on top of the transcription core: capture, the processor
# check, the pipeline loop, the session and their commands.
include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(LIVE_PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)

set(VERSARI_RESOURCE_DIR "${CMAKE_INSTALL_FULL_DATADIR}/versari" CACHE PATH
  "Folder of the application's resources (VERSARI_RESOURCE_DIR overrides it at run time)")

# The shipped resources are copied beside the build's programs, where the host looks before the configured
# folder, and installed under the prefix's share folder, where an installed host looks.
file(GLOB_RECURSE versari_resource_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/resources"
  "${CMAKE_CURRENT_SOURCE_DIR}/resources/*")
set(versari_resource_copies)
foreach(file IN LISTS versari_resource_files)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/resources/${file}")
  add_custom_command(OUTPUT "${copy}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/resources/${file}" "${copy}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/${file}")
  list(APPEND versari_resource_copies "${copy}")
endforeach()
add_custom_target(versari_resources ALL DEPENDS ${versari_resource_copies})
install(DIRECTORY resources/ DESTINATION "${CMAKE_INSTALL_DATADIR}/versari")

find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(versari_models STATIC
  src/models/catalogue.cpp
  src/models/download.cpp
  src/models/download_guard.cpp
  src/models/http_status.cpp
  src/models/listing.cpp
  src/models/model_checks.cpp
  src/models/model_folder.cpp
  src/models/repository.cpp
  src/models/text.cpp
  src/models/verify.cpp)
target_include_directories(versari_models PUBLIC src)
target_compile_definitions(versari_models PRIVATE VERSARI_RESOURCE_DIR_DEFAULT="${VERSARI_RESOURCE_DIR}")
# Test builds read the test repository settings.
if(VERSARI_AUTOMATION)
  target_compile_definitions(versari_models PRIVATE VERSARI_AUTOMATION)
endif()
target_link_libraries(versari_models PUBLIC nlohmann_json::nlohmann_json
  PRIVATE versari_warnings versari_fw_text CURL::libcurl OpenSSL::Crypto)

add_library(versari_live STATIC
  src/transcription/audio_capture.cpp
  src/transcription/cpu_features.cpp
  src/transcription/frame_cutter.cpp
  src/transcription/portaudio_input.cpp
  src/transcription/resampler.cpp
  src/transcription/sample_ring.cpp)
target_include_directories(versari_live PUBLIC src)
# versari_commands owns the process-wide PortAudio and the device list, shared with the device command.
target_link_libraries(versari_live
  PUBLIC versari_models versari_commands spdlog::spdlog
  PRIVATE versari_warnings PkgConfig::SOXR PkgConfig::LIVE_PORTAUDIO)

# A WAV file played as a device: for tests and benchmarks, and in test builds the host's test setting.
add_library(versari_file_audio STATIC src/transcription/file_audio_input.cpp)
target_link_libraries(versari_file_audio PUBLIC versari_live PRIVATE versari_warnings)

foreach(test test_cpu_features test_audio_capture test_frame_cutter test_model_folder test_portaudio_input)
  add_executable(${test} tests/${test}.cpp)
  target_link_libraries(${test} PRIVATE versari_warnings versari_test_support versari_live versari_file_audio)
  gtest_discover_tests(${test} DISCOVERY_MODE PRE_TEST)
endforeach()
# The folder test looks for the shipped resources beside itself.
add_dependencies(test_model_folder versari_resources)
# The library's own state is what the set-up test looks at.
target_link_libraries(test_portaudio_input PRIVATE PkgConfig::LIVE_PORTAUDIO)

# The pipeline loop and the session need the transcription core.
if(TARGET versari_transcription)
  add_library(versari_pipeline STATIC src/transcription/pipeline.cpp src/transcription/session.cpp
    src/transcription/default_audio_input.cpp)
  target_link_libraries(versari_pipeline PUBLIC versari_live versari_transcription PRIVATE versari_warnings)
  # Test builds only: VERSARI_TEST_AUDIO_FILE plays a file in place of the microphone.
  if(VERSARI_AUTOMATION)
    target_link_libraries(versari_pipeline PRIVATE versari_file_audio)
    target_compile_definitions(versari_pipeline PRIVATE VERSARI_AUTOMATION)
  endif()

  add_executable(test_pipeline tests/test_pipeline.cpp)
  target_link_libraries(test_pipeline PRIVATE versari_warnings versari_test_support versari_pipeline)
  gtest_discover_tests(test_pipeline DISCOVERY_MODE PRE_TEST)
  # Sessions play speech in real time through the detector: run them alone, so that the load of the other
  # suites running in parallel cannot starve the loop.
  add_executable(test_session tests/test_session.cpp)
  target_link_libraries(test_session PRIVATE versari_warnings versari_test_support versari_pipeline
    versari_file_audio)
  gtest_discover_tests(test_session DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)
  add_dependencies(test_session versari_resources)

  # make bench-live: end-of-speech delay, CPU and ring drops on spoken phrases.
  add_executable(bench_live bench/bench_live.cpp)
  target_link_libraries(bench_live PRIVATE versari_pipeline versari_file_audio versari_warnings)
  target_compile_definitions(bench_live PRIVATE VERSARI_FIXTURES_DEFAULT="${VERSARI_FIXTURES_DEFAULT}")

  # The four live commands, bound in the router.
  add_library(versari_live_commands STATIC src/commands/transcription_commands.cpp)
  target_link_libraries(versari_live_commands
    PUBLIC versari_pipeline versari_model_commands versari_framework PRIVATE versari_warnings)

  # A finished recording transcribed whole: its private files, the WAV reader, the resampler, the run and the
  # two commands, bound in the router.
  add_library(versari_clip STATIC src/transcription/clip_resample.cpp src/transcription/clip_store.cpp
    src/transcription/clip_transcriber.cpp src/transcription/wav_reader.cpp)
  target_link_libraries(versari_clip PUBLIC versari_transcription PRIVATE versari_warnings versari_fw_text)
  add_library(versari_clip_commands STATIC src/commands/clip_commands.cpp)
  target_link_libraries(versari_clip_commands
    PUBLIC versari_clip versari_live versari_model_commands versari_framework PRIVATE versari_warnings)
  foreach(test test_wav_reader test_clip_store test_clip_commands)
    add_executable(${test} tests/${test}.cpp)
    target_link_libraries(${test} PRIVATE versari_warnings versari_test_support versari_main)
    gtest_discover_tests(${test} DISCOVERY_MODE PRE_TEST)
  endforeach()

  add_executable(test_transcription_commands tests/test_transcription_commands.cpp)
  target_link_libraries(test_transcription_commands PRIVATE versari_warnings versari_test_support versari_main)
  gtest_discover_tests(test_transcription_commands DISCOVERY_MODE PRE_TEST)

  # A live session through the real window and bridge, in real time: alone, like the session tests.
  pkg_check_modules(LIVE_PAGE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(test_live_page tests/test_live_page.cpp)
  target_link_libraries(test_live_page
    PRIVATE versari_warnings versari_test_support versari_main PkgConfig::LIVE_PAGE_GTK)
  gtest_discover_tests(test_live_page DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE LABELS window)
endif()

# The model listing command, bound in the router.
add_library(versari_model_commands STATIC src/commands/model_commands.cpp)
target_link_libraries(versari_model_commands PUBLIC versari_models versari_framework PRIVATE versari_warnings)

# Verification and download against a loopback server (the framework's test server).
add_executable(test_model_download tests/test_model_verify.cpp tests/test_model_download.cpp)
target_include_directories(test_model_download PRIVATE ${CMAKE_SOURCE_DIR}/packages/desktop/framework/tests)
target_link_libraries(test_model_download PRIVATE versari_warnings versari_test_support versari_models)
gtest_discover_tests(test_model_download DISCOVERY_MODE PRE_TEST)

# make bench-models: the digest pass and a loopback download of the largest catalogue size.
add_executable(bench_models bench/bench_models.cpp)
target_include_directories(bench_models PRIVATE tests/support ${CMAKE_SOURCE_DIR}/packages/desktop/framework/tests)
target_link_libraries(bench_models PRIVATE versari_warnings versari_models)

# The same repository as a program: the host's end-to-end tests and make run-loopback-models start it.
add_executable(model_repository tools/model_repository/main.cpp)
target_include_directories(model_repository
  PRIVATE tests/support ${CMAKE_SOURCE_DIR}/packages/desktop/framework/tests)
target_link_libraries(model_repository PRIVATE versari_warnings)

add_executable(test_model_commands tests/test_model_commands.cpp)
target_link_libraries(test_model_commands PRIVATE versari_warnings versari_test_support versari_main)
gtest_discover_tests(test_model_commands DISCOVERY_MODE PRE_TEST)
