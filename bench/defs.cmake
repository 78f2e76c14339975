# Definitions parsing: speed at 100,000 and 1,000,000 entries (linearity)
# and peak memory: `ninja bench_defs`.
if(TARGET tmbr5_core AND TARGET tembrel)
  add_executable(defs_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/defs_bench.cpp)
  target_link_libraries(defs_bench PRIVATE tmbr5_core)
  add_custom_target(bench_defs
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/defs_bench.sh $<TARGET_FILE:defs_bench> $<TARGET_FILE:tembrel>
    DEPENDS defs_bench tembrel
    USES_TERMINAL)
endif()
