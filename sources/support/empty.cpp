// Keeps each library target non-empty while its folder is still being filled.
