//! Prints the flags that reached the compilation of `mirel`, one a line.

fn main() {
    for flag in mirel::FLAGS {
        println!("{}", flag);
    }
}
