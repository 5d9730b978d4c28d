//! The WebGL extension registry of `api_webgl/extensions`, embedded when the
//! package is compiled. The build program writes the manifest listing every
//! extension's specification file into `OUT_DIR`.

/// The bytes of each extension's `extension.xml`, in the order the build
/// program listed the registry.
pub static EXTENSIONS: &[&[u8]] = include!(concat!(env!("OUT_DIR"), "/webgl_exts.rs"));

#[cfg(test)]
mod tests {
    use super::EXTENSIONS;
    use std::fs;
    use std::path::Path;

    /// The specification files a correct manifest embeds: `extension.xml` of
    /// every registry folder except `template`, read from the package tree.
    fn registry_specs() -> Vec<Vec<u8>> {
        let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("api_webgl/extensions");
        let mut specs = Vec::new();
        for entry in fs::read_dir(&root).expect("registry is listable") {
            let entry = entry.expect("registry entry is readable");
            let spec = entry.path().join("extension.xml");
            if entry.file_name() != "template" && entry.path().is_dir() && spec.is_file() {
                specs.push(fs::read(&spec).expect("specification is readable"));
            }
        }
        specs
    }

    #[test]
    fn embeds_every_specification_but_the_template() {
        let mut expected = registry_specs();
        assert!(!expected.is_empty(), "the registry holds no extension");
        let mut embedded: Vec<Vec<u8>> = EXTENSIONS.iter().map(|spec| spec.to_vec()).collect();
        assert_eq!(
            embedded.len(),
            expected.len(),
            "number of embedded specifications"
        );
        expected.sort();
        embedded.sort();
        assert!(
            embedded == expected,
            "embedded bytes differ from the registry files"
        );
    }
}
