# Start-up, the command router and the application context, then the host executable.
set(VERSARI_UPDATER_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjYyMTAyNzU3RDY5OEFGMApSV1R3aW1sOWRRSWg5aUFXV2Z2N1dib21OS2hoV2NqeVF0bDR0WFEvUzBTb1JWdi9rejhhYm5HRwo="
  CACHE STRING "Base64 minisign public key that update packages are checked against")

add_library(versari_main STATIC
  src/main/router.cpp
  src/main/run_record.cpp
  src/main/setup.cpp
  src/main/startup.cpp
  src/manifest/app_context.cpp)
target_include_directories(versari_main PUBLIC src)
target_compile_definitions(versari_main PRIVATE VERSARI_UPDATER_PUBKEY="${VERSARI_UPDATER_PUBKEY}")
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
# Exported symbols give the panic backtraces their function names.
set_target_properties(versari PROPERTIES ENABLE_EXPORTS ON)

foreach(name router startup app_context)
  add_executable(test_${name} tests/test_${name}.cpp)
  target_link_libraries(test_${name} PRIVATE versari_main versari_warnings versari_test_support)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST)
endforeach()

add_executable(test_host_window tests/test_host_window.cpp)
target_link_libraries(test_host_window PRIVATE versari_warnings versari_test_support)
target_compile_definitions(test_host_window PRIVATE VERSARI_HOST_BINARY="$<TARGET_FILE:versari>")
add_dependencies(test_host_window versari)
gtest_discover_tests(test_host_window DISCOVERY_MODE PRE_TEST PROPERTIES ${VERSARI_WINDOW_TEST_PROPERTIES})

# make bench-clip: reading and resampling a long clip, save_audio_temp through the real page bridge (needs a
# display) and a clip transcription on the speech fixture.
if(TARGET versari_clip_commands)
  pkg_check_modules(BENCH_CLIP_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(bench_clip bench/bench_clip.cpp)
  target_include_directories(bench_clip PRIVATE tests/support)
  target_compile_definitions(bench_clip PRIVATE VERSARI_FIXTURES_DEFAULT="${VERSARI_FIXTURES_DEFAULT}")
  target_link_libraries(bench_clip PRIVATE versari_main versari_warnings PkgConfig::BENCH_CLIP_GTK)
endif()
