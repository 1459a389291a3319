// Row types, shared with the pure rules.
