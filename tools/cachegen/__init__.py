"""Cache fixture generator: containers, archive indexes, groups, image sets and
signed master indexes, written from the update service's side."""
