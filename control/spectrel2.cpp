// The control object.
