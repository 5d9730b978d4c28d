//! Prints how many extension specifications are embedded in `pellam`, then
//! the name each one declares, one a line.

/// The text of the first `<name>` element of a specification, if it has one.
fn extension_name(spec: &[u8]) -> Option<&str> {
    let text = std::str::from_utf8(spec).ok()?;
    let start = text.find("<name>")? + "<name>".len();
    let end = start + text[start..].find("</name>")?;
    Some(&text[start..end])
}

fn main() {
    println!("{} extensions embedded", pellam::EXTENSIONS.len());
    for spec in pellam::EXTENSIONS {
        println!("{}", extension_name(spec).unwrap_or("(unnamed)"));
    }
}
