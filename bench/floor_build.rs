// The floor's build script: the crate's calls of cc (crate/build.rs) on one
// empty C++ file, and nothing else.
fn main() {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(".")
        .file("crate/empty.cc")
        .warnings(false)
        .opt_level(0)
        .debug(false)
        .define("_LIBCPP_REMOVE_TRANSITIVE_INCLUDES", None);
    build.cargo_metadata(false);
    let compiler = build.get_compiler();
    build.cargo_metadata(true);
    if compiler.is_like_msvc() {
        build.flag("/std:c++17").flag("/EHsc").flag("/utf-8");
    } else {
        build.flag("-std=c++17");
    }
    build
        .define("BUILD_PROBES_VERSION", Some("0_1_0"))
        .define("_FILE_OFFSET_BITS", Some("64"));
    if let Err(error) = build.try_compile("build_probes") {
        eprintln!("{}", error);
        std::process::exit(1);
    }
}
