# JSON definitions input against the definitions file: speed, memory and the
# side-by-side workloads W1 and W2 from JSON: `ninja bench_json`
# (JSON_BENCH_WORKLOADS names the workloads' folder; without it that part is
# skipped).
if(TARGET defs_bench)
  set(JSON_BENCH_WORKLOADS "" CACHE PATH "folder of the side-by-side workloads (gen.py, templates/)")
  add_custom_target(bench_json
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/json_bench.sh $<TARGET_FILE:defs_bench> $<TARGET_FILE:tembrel>
            "${JSON_BENCH_WORKLOADS}"
    DEPENDS defs_bench tembrel
    USES_TERMINAL)
endif()
