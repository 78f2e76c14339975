# Start-up against a bare Guile boot and one evaluation: `ninja bench_startup`.
if(TARGET tembrel)
  add_executable(startup_ref EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/startup_ref.c)
  target_link_libraries(startup_ref PRIVATE PkgConfig::GUILE)
  add_custom_target(bench_startup
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.sh $<TARGET_FILE:tembrel> $<TARGET_FILE:startup_ref>
    DEPENDS tembrel startup_ref
    USES_TERMINAL)
endif()
