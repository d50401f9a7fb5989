// The application entry builds the whole object graph once the runtime and its
// services exist; until then the executable only starts and exits cleanly.
int main() { return 0; }
