# Start-up, the command router and the application context, then the host executable.
# The key update packages are checked against: the Base64 of a minisign public-key file. A release build is
# given the public half of a pair kept offline; without one, no update installs ("no update key").
set(VERSARI_UPDATER_PUBKEY "" CACHE STRING "Base64 minisign public key that update packages are checked against")
# Build folders configured earlier still hold the old development key, whose secret half nobody has.
if(VERSARI_UPDATER_PUBKEY MATCHES "^dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjYyMTAyNzU3RDY5OEFGMA")
  set(VERSARI_UPDATER_PUBKEY "" CACHE STRING "Base64 minisign public key that update packages are checked against" FORCE)
endif()
set(versari_updater_key "${VERSARI_UPDATER_PUBKEY}")
# A keyless test build makes a pair of its own once, in the build folder: the tests and
# scripts/publish-test-release sign with its secret half.
set(VERSARI_UPDATER_TEST_KEY_DIR "${CMAKE_BINARY_DIR}/updater-test-key")
if(versari_updater_key STREQUAL "" AND VERSARI_AUTOMATION)
  if(NOT EXISTS "${VERSARI_UPDATER_TEST_KEY_DIR}/versari.pub")
    find_program(VERSARI_MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${VERSARI_UPDATER_TEST_KEY_DIR}")
    execute_process(
      COMMAND "${VERSARI_MINISIGN}" -G -W -p "${VERSARI_UPDATER_TEST_KEY_DIR}/versari.pub"
              -s "${VERSARI_UPDATER_TEST_KEY_DIR}/versari.key"
      RESULT_VARIABLE versari_keygen OUTPUT_QUIET ERROR_VARIABLE versari_keygen_error)
    if(NOT versari_keygen EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test update key: ${versari_keygen_error}")
    endif()
  endif()
  execute_process(COMMAND base64 -w0 "${VERSARI_UPDATER_TEST_KEY_DIR}/versari.pub"
    OUTPUT_VARIABLE versari_updater_key RESULT_VARIABLE versari_base64 OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT versari_base64 EQUAL 0)
    message(FATAL_ERROR "cannot read ${VERSARI_UPDATER_TEST_KEY_DIR}/versari.pub")
  endif()
  set(VERSARI_UPDATER_TEST_KEY "${VERSARI_UPDATER_TEST_KEY_DIR}/versari.pub")
endif()

add_library(versari_main STATIC
  src/main/router.cpp
  src/main/run_record.cpp
  src/main/setup.cpp
  src/main/startup.cpp
  src/manifest/app_context.cpp)
target_include_directories(versari_main PUBLIC src)
target_compile_definitions(versari_main PRIVATE VERSARI_UPDATER_PUBKEY="${versari_updater_key}")
target_link_libraries(versari_main PUBLIC versari_framework PRIVATE versari_warnings)
# Each area's library joins once its area exists.
foreach(area_target versari_transcription versari_models versari_manifest versari_page_resources versari_commands
    versari_model_commands versari_live_commands versari_clip_commands)
  if(TARGET ${area_target})
    target_link_libraries(versari_main PUBLIC ${area_target})
  endif()
endforeach()

add_executable(versari src/main/main.cpp)
target_link_libraries(versari PRIVATE versari_main versari_warnings)
if(TARGET versari_resources)
  add_dependencies(versari versari_resources)
endif()
install(TARGETS versari RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Exported symbols give the panic backtraces their function names.
set_target_properties(versari PROPERTIES ENABLE_EXPORTS ON)

foreach(name router startup app_context)
  add_executable(test_${name} tests/test_${name}.cpp)
  target_link_libraries(test_${name} PRIVATE versari_main versari_warnings versari_test_support)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST)
endforeach()
if(VERSARI_UPDATER_TEST_KEY)
  target_compile_definitions(test_app_context PRIVATE VERSARI_UPDATER_TEST_KEY="${VERSARI_UPDATER_TEST_KEY}")
endif()

add_executable(test_host_window tests/test_host_window.cpp)
target_link_libraries(test_host_window PRIVATE versari_warnings versari_test_support)
target_compile_definitions(test_host_window PRIVATE VERSARI_HOST_BINARY="$<TARGET_FILE:versari>")
add_dependencies(test_host_window versari)
gtest_discover_tests(test_host_window DISCOVERY_MODE PRE_TEST PROPERTIES ${VERSARI_WINDOW_TEST_PROPERTIES})

# make bench-clip: reading and resampling a long clip, save_audio_temp through the real page bridge (needs a
# display) and a clip transcription on the speech fixture.
if(TARGET versari_clip_commands)
  pkg_check_modules(BENCH_CLIP_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsodium)
  add_executable(bench_clip bench/bench_clip.cpp)
  target_include_directories(bench_clip PRIVATE tests/support)
  target_compile_definitions(bench_clip PRIVATE VERSARI_FIXTURES_DEFAULT="${VERSARI_FIXTURES_DEFAULT}")
  target_link_libraries(bench_clip PRIVATE versari_main versari_warnings PkgConfig::BENCH_CLIP_GTK)
endif()
