# FOR loops against Jinja2 (Debian's python3-jinja2) on the same data, and
# the cost of a Scheme expression inside a loop: `ninja bench_for`.
if(TARGET tembrel)
  add_custom_target(bench_for
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/for_bench.sh $<TARGET_FILE:tembrel>
    DEPENDS tembrel
    USES_TERMINAL)
endif()
