; Byte routines for the simulated 128 KB part: the program routine shows the page of bits 16-23
; of the address in the window, page select and page restore keep the page shown before.
	WORD = 0
	BUFFER_SIZE = 512
	ENABLE_FAILS = 0
	PAGED = 1
	PAGE_ROUTINES = 1
	BURST = 0
	PART128 = 1
	.include "routines.inc"
