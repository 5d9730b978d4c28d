//! Prints the flags that reached the compilation of `tarn`, one a line.

fn main() {
    for flag in tarn::FLAGS {
        println!("{}", flag);
    }
}
