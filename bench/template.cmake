# Generation engine against cat on a 10 MB template of text and comment
# macros: `ninja bench_template`.
if(TARGET tembrel)
  add_custom_target(bench_template
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/template_bench.sh $<TARGET_FILE:tembrel>
    DEPENDS tembrel
    USES_TERMINAL)
endif()
