// Prints the flags that reached tarn and mirel, each line "package flag", and
// how many extension specifications pellam embeds, as "pellam N".
fn main() {
    for flag in tarn::FLAGS {
        println!("tarn {}", flag);
    }
    for flag in mirel::FLAGS {
        println!("mirel {}", flag);
    }
    println!("pellam {}", pellam::EXTENSIONS.len());
}
