# Compiles files into the program Brotli-compressed: tovimera_embed_files()
# compresses each file with the `brotli` tool at build time and generates one
# C++ source whose function returns the table of EmbeddedFile records.
#
# Run as a script (cmake -P) it writes that source from the compressed files.

if(CMAKE_SCRIPT_MODE_FILE)
  set(body "")
  set(entries "")
  set(index 0)
  string(REPLACE "|" ";" keys "${KEYS}")
  foreach(key IN LISTS keys)
    file(READ "${COMPRESSED_DIR}/${key}.br" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    string(APPEND body "const unsigned char kData${index}[] = {\n    ${bytes}};\n")
    string(APPEND entries "    {\"/${key}\", kData${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from the files under ${SOURCE_DIR}; do not edit.\n"
    "#include \"shell_core/embedded_file.h\"\n\n"
    "namespace tovimera {\nnamespace {\n\n${body}\n"
    "const EmbeddedFile kFiles[] = {\n${entries}};\n\n}  // namespace\n\n"
    "std::span<const EmbeddedFile> ${FUNCTION}() { return kFiles; }\n\n"
    "}  // namespace tovimera\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

find_program(BROTLI_EXECUTABLE brotli REQUIRED)
set(TOVIMERA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# tovimera_embed_files(<out-var> <function> <source-dir> <file>...)
# Sets <out-var> to the generated source; <file>s are relative to <source-dir>
# and become the keys "/<file>".
function(tovimera_embed_files out_var function source_dir)
  set(compressed_dir ${PROJECT_BINARY_DIR}/embedded/${function})
  set(compressed_files "")
  foreach(key IN LISTS ARGN)
    set(compressed ${compressed_dir}/${key}.br)
    get_filename_component(folder ${compressed} DIRECTORY)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${BROTLI_EXECUTABLE} --best --force --output=${compressed} ${source_dir}/${key}
      DEPENDS ${source_dir}/${key}
      COMMENT "Compressing ${key}" VERBATIM)
    list(APPEND compressed_files ${compressed})
  endforeach()
  string(REPLACE ";" "|" keys "${ARGN}")
  set(output ${PROJECT_BINARY_DIR}/generated/${function}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${function}
            -DCOMPRESSED_DIR=${compressed_dir} -DSOURCE_DIR=${source_dir} -DKEYS=${keys}
            -P ${TOVIMERA_EMBED_SCRIPT}
    DEPENDS ${compressed_files} ${TOVIMERA_EMBED_SCRIPT}
    COMMENT "Embedding ${function}" VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
