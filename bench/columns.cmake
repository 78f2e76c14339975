# columns against sort on the same 1,000,000-line input: `ninja bench_columns`.
if(TARGET columns)
  add_custom_target(bench_columns
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/columns_bench.sh $<TARGET_FILE:columns>
    DEPENDS columns
    USES_TERMINAL)
endif()
