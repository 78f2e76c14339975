# Server shell against a bare persistent shell and a shell per command:
# `ninja bench_shell`.
if(TARGET tembrel)
  add_executable(shell_ref EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/shell_ref.c)
  add_custom_target(bench_shell
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.sh $<TARGET_FILE:tembrel> $<TARGET_FILE:shell_ref>
    DEPENDS tembrel shell_ref
    USES_TERMINAL)
endif()
