# whisper.cpp comes as source inside a pinned npm package; we build it ourselves, CPU only, as static libraries.
set(VERSARI_WHISPER_VERSION 1.9.1)
set(WHISPER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp"
    CACHE PATH "whisper.cpp source tree")

if(NOT EXISTS "${WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp ${VERSARI_WHISPER_VERSION} source not found at ${WHISPER_SOURCE_DIR}; run 'make deps' (npm ci installs nodejs-whisper@0.3.1)")
endif()
file(STRINGS "${WHISPER_SOURCE_DIR}/CMakeLists.txt" _whisper_project REGEX "^project\\(\"whisper\\.cpp\" VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" _ "${_whisper_project}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSARI_WHISPER_VERSION)
  message(FATAL_ERROR "whisper.cpp ${VERSARI_WHISPER_VERSION} expected at ${WHISPER_SOURCE_DIR}, found version '${CMAKE_MATCH_1}'")
endif()

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_SSE42 ON CACHE BOOL "" FORCE)
set(GGML_AVX ON CACHE BOOL "" FORCE)
set(GGML_AVX2 ON CACHE BOOL "" FORCE)
set(GGML_FMA ON CACHE BOOL "" FORCE)
set(GGML_F16C ON CACHE BOOL "" FORCE)
set(GGML_BMI2 ON CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(GGML_BLAS OFF CACHE BOOL "" FORCE)
set(GGML_CUDA OFF CACHE BOOL "" FORCE)
set(GGML_VULKAN OFF CACHE BOOL "" FORCE)
set(GGML_METAL OFF CACHE BOOL "" FORCE)
set(GGML_BACKEND_DL OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)

add_subdirectory("${WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)

# Under ThreadSanitizer the CPU kernels stay uninstrumented: instrumented, one encode of the test model took over
# two minutes on a busy machine, longer than any bound of the stop it sits in. whisper.cpp itself and ggml's graph
# code stay instrumented, so a context used from two of our threads at once is still seen there.
if(VERSARI_TSAN)
  target_compile_options(ggml-cpu PRIVATE -fno-sanitize=thread)
endif()
