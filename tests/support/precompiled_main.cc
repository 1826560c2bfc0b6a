// The program that owns the test suites' precompiled header (see tests/CMakeLists.txt);
// it is built for its header only and never run.
int main()
{
    return 0;
}
