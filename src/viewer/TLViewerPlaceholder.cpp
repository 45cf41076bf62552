// The viewer library is filled by its units; this keeps it linkable meanwhile.
namespace trove_viewer_anchor { int Anchor = 0; }
