//! Prints the flags that reached the compilation of `mirel_derive`, one a line.

fn main() {
    for flag in mirel_derive::FLAGS {
        println!("{}", flag);
    }
}
