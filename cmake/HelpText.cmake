# The help text of resources/help (NN_name.txt, in name order) built into a target as
# string constants, so that the core has it without reading files at run time. See
# resources/help/README for the rules the text follows.

set(VANTREL_HELP_DIR ${PROJECT_SOURCE_DIR}/resources/help)
set(VANTREL_HELP_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Adds the generated help_pieces.cpp, which defines HelpPieces() of app/help_text.h, to
# `target`; it is generated again whenever a help file changes.
function(vantrel_help_text target)
  file(GLOB help_files CONFIGURE_DEPENDS ${VANTREL_HELP_DIR}/[0-9]*.txt)
  list(SORT help_files)
  # One argument for the script: the list's separator would split the shell's command.
  string(REPLACE ";" "|" help_argument "${help_files}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/help_pieces.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DVANTREL_HELP_OUTPUT=${output}
            "-DVANTREL_HELP_FILES=${help_argument}" -P ${VANTREL_HELP_SCRIPT}
    DEPENDS ${help_files} ${VANTREL_HELP_SCRIPT}
    COMMENT "Building the help text into the program"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Script mode: writes VANTREL_HELP_OUTPUT from the files of VANTREL_HELP_FILES.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VANTREL_HELP_OUTPUT)
  set(delimiter "vantrel_help")
  set(code "// Generated from resources/help by cmake/HelpText.cmake: edit the text files.\n")
  string(APPEND code "#include \"app/help_text.h\"\n\nnamespace vantrel {\nnamespace {\n\n")
  string(APPEND code "constexpr HelpPiece kPieces[] = {\n")
  string(REPLACE "|" ";" help_files "${VANTREL_HELP_FILES}")
  foreach(file IN LISTS help_files)
    file(READ ${file} text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the text \")${delimiter}\"")
    endif()
    get_filename_component(name ${file} NAME)
    string(APPEND code "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
  endforeach()
  string(APPEND code "};\n\n}  // namespace\n\n")
  string(APPEND code "std::span<const HelpPiece> HelpPieces() {\n  return kPieces;\n}\n\n")
  string(APPEND code "}  // namespace vantrel\n")
  file(WRITE ${VANTREL_HELP_OUTPUT} "${code}")
endif()
