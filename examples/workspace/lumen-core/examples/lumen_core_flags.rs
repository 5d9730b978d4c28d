//! Prints the flags that reached the compilation of `lumen_core`, one a line.

fn main() {
    for flag in lumen_core::FLAGS {
        println!("{}", flag);
    }
}
