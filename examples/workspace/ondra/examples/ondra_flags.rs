//! Prints the flags that reached the compilation of `ondra`, one a line.

fn main() {
    for flag in ondra::FLAGS {
        println!("{}", flag);
    }
}
