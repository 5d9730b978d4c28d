// The report of the new projects of tests/meson and tests/gn, copied into each
// as report.rs: prints the flags that reached tarn, mirel and ondra, each line
// "package flag", and how many extension specifications pellam embeds, as
// "pellam N".
fn main() {
    for flag in tarn::FLAGS {
        println!("tarn {}", flag);
    }
    for flag in mirel::FLAGS {
        println!("mirel {}", flag);
    }
    for flag in ondra::FLAGS {
        println!("ondra {}", flag);
    }
    println!("pellam {}", pellam::EXTENSIONS.len());
}
