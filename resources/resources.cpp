// The module's built-in resources.
