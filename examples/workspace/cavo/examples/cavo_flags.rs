//! Prints the flags that reached the compilation of `cavo`, one a line.

fn main() {
    for flag in cavo::FLAGS {
        println!("{}", flag);
    }
}
