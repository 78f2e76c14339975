# tembrel_generate(OUTPUT <files>... DEFINITIONS <file>
#                  [TEMPLATE <file>] [WORKING_DIRECTORY <dir>] [ARGS <args>...])
#
# Runs tembrel on the definitions file to make the outputs. tembrel writes a
# dependency file in the compilers' form that names every file it read (the
# definitions, their #include files, the template and the templates it
# INCLUDEs), so the outputs are made again exactly when one of those
# changes, or tembrel itself.
#
#   OUTPUT             the files the template writes, in the order of its
#                      suffixes; relative names are in WORKING_DIRECTORY
#   DEFINITIONS        the definitions file; relative to the current source
#                      directory
#   TEMPLATE           the template, when the definitions do not name it;
#                      relative to the current source directory
#   WORKING_DIRECTORY  where tembrel runs (default: the current binary
#                      directory)
#   ARGS               further tembrel options, e.g. -DNAME or -L DIR
#
# Templates are searched in the directory of the definitions file and of
# TEMPLATE, after the working directory and the ARGS' -L directories.
function(tembrel_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DEFINITIONS;TEMPLATE;WORKING_DIRECTORY" "OUTPUT;ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tembrel_generate: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT OR NOT arg_DEFINITIONS)
    message(FATAL_ERROR "tembrel_generate: OUTPUT and DEFINITIONS are required")
  endif()

  set(work_dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_WORKING_DIRECTORY)
    get_filename_component(work_dir "${arg_WORKING_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  get_filename_component(definitions "${arg_DEFINITIONS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(definitions_dir "${definitions}" DIRECTORY)

  set(template_args "")
  set(depends tembrel::tembrel "${definitions}")
  if(arg_TEMPLATE)
    get_filename_component(template "${arg_TEMPLATE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(template_dir "${template}" DIRECTORY)
    list(APPEND template_args -T "${template}" -L "${template_dir}")
    list(APPEND depends "${template}")
  endif()

  # The outputs by absolute name, also as the rule's target text: CMake
  # reads relative names in the dependency file against the current binary
  # directory, which need not be where tembrel runs.
  set(outputs "")
  set(rule_targets "")
  foreach(out IN LISTS arg_OUTPUT)
    get_filename_component(out "${out}" ABSOLUTE BASE_DIR "${work_dir}")
    list(APPEND outputs "${out}")
    string(REPLACE "$" "$$" escaped "${out}")
    string(REGEX REPLACE "([ #:])" "\\\\\\1" escaped "${escaped}")
    string(APPEND rule_targets " ${escaped}")
  endforeach()
  string(STRIP "${rule_targets}" rule_targets)
  list(GET outputs 0 first_output)
  set(depfile "${first_output}.d")

  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 NEW)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND tembrel::tembrel -MC -MF "${depfile}" -MT "${rule_targets}"
            -L "${definitions_dir}" ${template_args} ${arg_ARGS} "${definitions}"
    DEPENDS ${depends}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${work_dir}"
    COMMENT "Generating ${arg_OUTPUT} with tembrel"
    VERBATIM)
  cmake_policy(POP)
endfunction()
