# tembrel beside Jinja2, nunjucks, Handlebars, m4 and a hand-written Python
# generator on the shared workloads, plus per-expression costs, a 10 MB
# template against dd and start-up against a bare Guile boot: `ninja bench_peers`.
if(TARGET tembrel)
  add_custom_target(bench_peers
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/peers.sh $<TARGET_FILE:tembrel>
    DEPENDS tembrel
    USES_TERMINAL)
endif()
