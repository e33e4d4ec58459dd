// STUB: replaced by the console front end.
int main() { return 0; }
