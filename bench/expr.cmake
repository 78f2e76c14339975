# Cost of 100,000 distinct Scheme expression macros: `ninja bench_expr`.
if(TARGET tembrel)
  add_custom_target(bench_expr
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/expr_bench.sh $<TARGET_FILE:tembrel>
    DEPENDS tembrel
    USES_TERMINAL)
endif()
