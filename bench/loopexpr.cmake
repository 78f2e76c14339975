# Cost of a Scheme expression evaluated inside a FOR loop, beyond its first
# evaluation: `ninja bench_loopexpr`.
if(TARGET tembrel)
  add_custom_target(bench_loopexpr
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/loopexpr_bench.sh $<TARGET_FILE:tembrel>
    DEPENDS tembrel
    USES_TERMINAL)
endif()
