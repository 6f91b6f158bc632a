# The compiled-in manifest: embedded page files, content policy, page permissions; the generator that turns a
# page folder into an embedded-files table; and their tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(VERSARI_HOST_DIR ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(embed_assets
  tools/embed_assets/main.cpp
  tools/embed_assets/inline_scripts.cpp
  tools/embed_assets/perfect_hash.cpp)
target_include_directories(embed_assets PRIVATE src tools/embed_assets)
target_link_libraries(embed_assets PRIVATE versari_warnings PkgConfig::BROTLI PkgConfig::SODIUM)

add_library(versari_manifest STATIC
  src/manifest/embedded_assets.cpp
  src/manifest/asset_resolver.cpp
  src/manifest/content_policy.cpp
  src/manifest/storage_providers.cpp
  src/manifest/permissions.cpp)
target_include_directories(versari_manifest PUBLIC src)
target_link_libraries(versari_manifest PUBLIC versari_framework PkgConfig::BROTLI PRIVATE versari_warnings)
target_compile_definitions(versari_manifest PRIVATE
  VERSARI_DEVELOPMENT_BUILD=$<IF:$<CONFIG:Debug>,1,0>)

# versari_embed_assets(<target> <function name> <page folder>): a static library whose one function returns the
# folder's table. The generator runs again only when a file of the folder (or the generator) changed.
function(versari_embed_assets target name folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  add_custom_command(
    OUTPUT ${out_dir}/${name}.cpp ${out_dir}/${name}.bin
    COMMAND embed_assets --dist ${folder} --out ${out_dir}/${name}.cpp --blob ${out_dir}/${name}.bin
            --name ${name}
    DEPENDS embed_assets ${files}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC ${out_dir}/${name}.cpp)
  target_link_libraries(${target} PUBLIC versari_manifest)
  # The object pulls the blob in with .incbin; a new blob comes with a new table source, so it is rebuilt.
  set_source_files_properties(${out_dir}/${name}.cpp PROPERTIES OBJECT_DEPENDS ${out_dir}/${name}.bin)
endfunction()

# The page this executable shows, built by Vite into packages/desktop/dist.
versari_embed_assets(versari_embedded_dist desktop_dist_assets ${CMAKE_SOURCE_DIR}/packages/desktop/dist)

# The executable's page: its embedded files and permissions, for the application context.
add_library(versari_page_resources STATIC src/manifest/page_resources.cpp)
target_link_libraries(versari_page_resources PUBLIC versari_manifest PRIVATE versari_warnings versari_embedded_dist)


# Tests: the generator's parts alone, then a fixture page embedded by the same generator.
versari_embed_assets(versari_test_page test_page_assets ${VERSARI_HOST_DIR}/tests/page)

add_executable(test_embed_assets tests/test_inline_scripts.cpp tools/embed_assets/inline_scripts.cpp
  tools/embed_assets/perfect_hash.cpp)
target_include_directories(test_embed_assets PRIVATE src tools/embed_assets)
target_link_libraries(test_embed_assets PRIVATE versari_warnings versari_test_support PkgConfig::SODIUM)
gtest_discover_tests(test_embed_assets DISCOVERY_MODE PRE_TEST)

add_executable(test_manifest
  tests/test_embedded_assets.cpp
  tests/test_asset_resolver.cpp
  tests/test_content_policy.cpp
  tests/test_permissions.cpp)
target_link_libraries(test_manifest PRIVATE versari_warnings versari_test_support versari_test_page
  PkgConfig::SODIUM)
target_compile_definitions(test_manifest PRIVATE VERSARI_TEST_PAGE_DIR="${VERSARI_HOST_DIR}/tests/page")
gtest_discover_tests(test_manifest DISCOVERY_MODE PRE_TEST)

add_executable(bench_embedded_assets bench/bench_embedded_assets.cpp)
target_link_libraries(bench_embedded_assets PRIVATE versari_warnings versari_embedded_dist)

# The real host and a host of the fixture page as child processes; window tests need a display (xvfb-run).
add_executable(test_page_host tests/test_page_host.cpp)
target_link_libraries(test_page_host PRIVATE versari_warnings versari_test_support nlohmann_json::nlohmann_json)
target_compile_definitions(test_page_host PRIVATE VERSARI_HOST_BIN="$<TARGET_FILE:versari>")
add_dependencies(test_page_host versari)
gtest_discover_tests(test_page_host DISCOVERY_MODE PRE_TEST PROPERTIES ${VERSARI_WINDOW_TEST_PROPERTIES})
add_executable(versari_test_page_host tests/page_host/main.cpp)
target_link_libraries(versari_test_page_host PRIVATE versari_warnings versari_test_page versari_framework)
target_compile_definitions(test_page_host PRIVATE
  VERSARI_TEST_PAGE_HOST="$<TARGET_FILE:versari_test_page_host>")
add_dependencies(test_page_host versari_test_page_host)
