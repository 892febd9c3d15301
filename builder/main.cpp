// The builder program: argv in, exit code out.
int main() { return 0; }
