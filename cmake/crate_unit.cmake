# The list of sources the crate's one translation unit (crate/build_probes.cc)
# includes, with the lines crate/build.rs writes (which keeps the order the
# folders are listed in, where this sorts):
#
#   probe_write_crate_sources(ROOT FILE)
#       Writes FILE, build_probes_sources.inc: for each folder of programs/
#       with sources, its namespace versioned where BUILD_PROBES_VERSION is
#       defined; then every .cc file of probe/ and of programs/<folder>/ but
#       the *_test.cc files, in byte order, as "<path from ROOT>", those
#       without a platform suffix first, then the *_win32.cc files under
#       `#ifdef _WIN32` and the *_posix.cc files under `#else`. Written only
#       when it changes; configuring runs again when a source comes or goes.

function(probe_write_crate_sources root file)
  get_filename_component(root ${root} ABSOLUTE)
  file(GLOB probe_sources RELATIVE ${root} CONFIGURE_DEPENDS ${root}/probe/*.cc)
  file(GLOB program_sources RELATIVE ${root} CONFIGURE_DEPENDS ${root}/programs/*/*.cc)
  set(sources ${probe_sources} ${program_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  list(SORT sources)
  set(folders ${program_sources})
  list(TRANSFORM folders REPLACE "^programs/([^/]+)/.*" "\\1")
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)

  set(text "// Made by the build: what crate/build_probes.cc includes.\n#ifdef BUILD_PROBES_VERSION\n")
  foreach(folder IN LISTS folders)
    string(APPEND text "#define ${folder} PROBE_VERSIONED(${folder})\n")
  endforeach()
  string(APPEND text "#endif\n")
  set(windows "")
  set(posix "")
  foreach(source IN LISTS sources)
    set(line "#include \"${source}\"\n")
    if(source MATCHES "_win32\\.cc$")
      string(APPEND windows "${line}")
    elseif(source MATCHES "_posix\\.cc$")
      string(APPEND posix "${line}")
    else()
      string(APPEND text "${line}")
    endif()
  endforeach()
  string(APPEND text "#ifdef _WIN32\n${windows}#else\n${posix}#endif\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

