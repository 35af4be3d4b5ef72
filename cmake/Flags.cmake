# Compiler settings every target links through ruz_flags.
# Floating point stays as written: no contraction into FMA and no fast-math,
# because the filters' anti-denormal additions depend on exact evaluation order.
add_library(ruz_flags INTERFACE)
target_compile_options(ruz_flags INTERFACE
  -Wall -Wextra
  -ffp-contract=off -fno-fast-math
  # Position-independent code everywhere: without this, a function of our own
  # may be interposed at load time and so cannot be inlined into its callers.
  $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>
  $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-msse2 -mfpmath=sse>)
target_include_directories(ruz_flags INTERFACE ${PROJECT_SOURCE_DIR})

if(RUZ_SANITIZE)
  target_compile_options(ruz_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ruz_flags INTERFACE -fsanitize=address,undefined)
endif()
if(RUZ_TSAN)
  target_compile_options(ruz_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ruz_flags INTERFACE -fsanitize=thread)
endif()
if(RUZ_FUZZ)
  # Every library carries the fuzzer's coverage hooks; only the fuzz targets link its driver.
  target_compile_options(ruz_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(ruz_flags INTERFACE -fsanitize=address,undefined)
endif()
