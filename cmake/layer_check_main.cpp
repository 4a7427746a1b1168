// The program every module library is linked into whole, with only the
// libraries below it: a call from a module to a layer above it has nothing
// to resolve against, and the link fails.
int main() {
    return 0;
}
