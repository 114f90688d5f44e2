; Word routines for the simulated 128 KB part, paged as in paged128.asm. The table keeps 32-bit
; entries: the module size does not fit in 16 bits.
	WORD = 1
	BUFFER_SIZE = 512
	ENABLE_FAILS = 0
	PAGED = 1
	PAGE_ROUTINES = 1
	BURST = 0
	PART128 = 1
	.include "routines.inc"
