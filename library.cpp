// The component library OmbrixSpectrel2 is the union of its subsystems; this
// translation unit only gives the shared object a source of its own.
